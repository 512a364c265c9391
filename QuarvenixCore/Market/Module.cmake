qx_module_depends(Market Foundation Ledger)
