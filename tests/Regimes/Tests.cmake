qx_test_labels(Regimes io)
qx_test_cost(Regimes 14)
