# A journal file that cannot be written is said before anything runs: its folder is missing
# (a run starts in an empty work folder).
# args: --link script --journal no-such-folder/journal.jsonl
# status: 3
menu 32711
