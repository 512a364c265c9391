qx_test_shards(Sample 2)
qx_test_cost(Sample 12)
