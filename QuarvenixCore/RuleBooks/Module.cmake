qx_module_depends(RuleBooks Foundation Rules Review Habits)
