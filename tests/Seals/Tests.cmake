qx_test_labels(Seals io)
