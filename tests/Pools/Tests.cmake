qx_test_labels(Pools io)
qx_test_shards(Pools 3)
qx_test_cost(Pools 15)
