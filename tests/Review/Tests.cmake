qx_test_labels(Review io)
qx_test_shards(Review 2)
qx_test_cost(Review 90)
