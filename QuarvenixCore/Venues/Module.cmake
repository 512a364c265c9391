qx_module_depends(Venues Foundation Sources Market Ledger Solana Review)
