qx_test_labels(Unwind io)
