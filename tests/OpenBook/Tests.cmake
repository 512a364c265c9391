qx_test_labels(OpenBook io)
