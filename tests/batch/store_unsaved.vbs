# A store that cannot be written: "close" says so on standard error, and the status is 3.
# Its folder would be the run's own journal file, a regular file, root or not.
# args: --link script --journal journal.jsonl --registry journal.jsonl/registry.db
# status: 3
field 1 robot 7
close
