qx_test_labels(PreTrade io)
