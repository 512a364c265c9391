qx_module_depends(OpenBook Foundation Pools)
