qx_test_labels(AppGroup io)
