qx_test_labels(Paths io)
