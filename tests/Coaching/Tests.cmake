qx_test_labels(Coaching io)
