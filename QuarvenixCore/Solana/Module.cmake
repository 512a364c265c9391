qx_module_depends(Solana Foundation Platform Sources Ledger Market Review)
