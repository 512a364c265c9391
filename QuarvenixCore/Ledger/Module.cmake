qx_module_depends(Ledger Foundation Sources Solana Prices Paths Pools Market PreTrade OpenBook Standings Evaluation Regimes Review)
