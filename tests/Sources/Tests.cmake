qx_test_labels(Sources io)
qx_test_shards(Sources 2)
