# golden: no
# The engineer's check, which holds against any controller: the override set reads back, and
# the program reports progress within 2 s. No .out: the expect lines are the check.
field 1 $OV_PRO
field 2 50
menu Variablen > Set
expect box /Set Var o.k./
menu Variablen > Show
expect box /^50$/
field 1 DEMO
field 2
menu Programm > Select
menu Programm > Start
expect notification 400 within 2000
