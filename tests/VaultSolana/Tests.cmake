qx_test_labels(VaultSolana io)
