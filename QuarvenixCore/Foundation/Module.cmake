qx_module_depends(Foundation Platform Venues RuleBooks Trades PreTrade OpenBook Standings Unwind Vault Paths)
