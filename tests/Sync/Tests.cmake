# The sync log's file and the synced state are tried on temp folders.
qx_test_labels(Sync io)
