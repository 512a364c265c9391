qx_module_depends(Sources Foundation Platform Solana Ledger Market Review Prices)
