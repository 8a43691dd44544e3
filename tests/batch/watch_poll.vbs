# A subscription the controller refuses: the watch asks for the value every period instead,
# and tells only of changes.
# args: --link script --trace
# status: 2
handle 0
handle 5
result ShowVarResult 1 "42"
watch $PLANT_TEMP 500
post 5 0
wait
handle 6
result ShowVarResult 1 "42"
sleep 600
post 6 0
wait
handle 7
result ShowVarResult 1 "43"
sleep 600
post 7 0
wait
unwatch $PLANT_TEMP
watch $NEXT many
