qx_test_labels(Solana io)
qx_test_shards(Solana 4)
