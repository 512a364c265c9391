qx_module_depends(Pools Foundation Ledger)
