qx_test_labels(Venues io)
