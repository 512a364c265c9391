qx_test_labels(Market io)
