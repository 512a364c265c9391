qx_test_labels(Platform io)
