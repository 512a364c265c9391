qx_test_labels(Reports io)
