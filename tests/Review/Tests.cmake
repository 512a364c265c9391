qx_test_labels(Review io)
