# args: --link sim
# env: VANTEL_SIM_LATENCY_MS=0 VANTEL_SIM_CLOCK_MS=0
# A question answered: SORT_PARTS asks which part lies in the gripper, with three buttons.
# "answer 1", given before the command whose program asks, picks the middle button.
field 1 SORT_PARTS
field 2
answer 1
menu Programm > Run
wait
# The program kept the answer in its variable CHOICE.
field 1 SORT_PARTS
field 2 CHOICE
field 3
menu Variablen > DataPath Show
wait
