qx_test_labels(Vault io)
