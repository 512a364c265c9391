qx_test_labels(Review io)
# Two fingerprint tests of a 1,000-trade trader take about a minute each under the sanitizers;
# four shards keep them apart and the rest of the suite beside them.
qx_test_shards(Review 4)
qx_test_cost(Review 70)
