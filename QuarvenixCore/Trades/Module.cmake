qx_module_depends(Trades Foundation PreTrade Evaluation)
