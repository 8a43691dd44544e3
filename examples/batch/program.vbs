# args: --link sim
# env: VANTEL_SIM_LATENCY_MS=0 VANTEL_SIM_CLOCK_MS=0
# A program started and followed: select DEMO, start it, and wait until it has ended.
# Each step it reaches shows a ProgressInfo box with its share of the program done.
field 1 DEMO
field 2
menu Programm > Select
wait
menu Programm > Start
wait
