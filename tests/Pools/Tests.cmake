qx_test_labels(Pools io)
