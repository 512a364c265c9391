qx_test_labels(Solana io)
