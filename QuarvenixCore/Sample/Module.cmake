qx_module_depends(Sample Foundation Sources Market Ledger Solana Review)
