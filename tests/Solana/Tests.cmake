qx_test_labels(Solana io)
qx_test_shards(Solana 4)
qx_test_cost(Solana 8)
