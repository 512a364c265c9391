qx_test_labels(Venues io)
qx_test_shards(Venues 2)
qx_test_cost(Venues 12)
