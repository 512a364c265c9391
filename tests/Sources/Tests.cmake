qx_test_depends(Sources Foundation Market Ledger Solana Review Venues Sample)
qx_test_labels(Sources io)
