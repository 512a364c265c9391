qx_test_labels(Regimes io)
