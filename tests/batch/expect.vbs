# args: --link sim
# env: VANTEL_SIM_LATENCY_MS=0 VANTEL_SIM_CLOCK_MS=0
# Checks that hold print nothing: the output is what the console showed, as without them.
field 1 $OV_PRO
field 2 50
menu Variablen > Set   # 32712
expect box /Set Var o.k./
menu Variablen > Show
expect box /^50$/
# The value read back, kept for later lines; "$$" is one dollar, "$OV_PRO" stays as it is.
capture OV /^(\d+)$/
set SAID ${OV} and $${OV} cost $$5
field 1 ask ${SAID}|Ja|Nein
field 2
answer 1
menu Programm > Execute Command
expect question /\n50 and \$\{OV\} cost \$5\n/ within 2000
expect box /Nein/
# The program reports its progress, by the notification's number or its name.
field 1 DEMO
menu Programm > Select
button Programm > Start
expect notification 400 /16%/ within 2000
expect notification ProgressInfo /100% END$/
expect no box /SyncAddMessage/ within 200
# A button's caption that begins with "#" is part of its name.
button $MODE_OP > #EX
expect box /o\.k\./
# The key switch that the mode change sets off comes after the write's own result; against a
# controller of its own it may still be on its way when the box above is matched.
wait
