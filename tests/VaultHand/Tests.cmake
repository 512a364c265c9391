qx_test_labels(VaultHand io)
