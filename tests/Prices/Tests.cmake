qx_test_labels(Prices io)
