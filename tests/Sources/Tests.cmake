qx_test_labels(Sources io)
