qx_test_labels(Standings io)
