; The rounds helper: EVM runtime code that a node runs in place, through "eth_call" with a
; state override at an address where nothing is deployed, to read many rounds of one
; Chainlink feed phase in one call.
;
; Call data: 0x3fcaef1f, then four words: proxy, phase, from (first aggregator round id),
; count. Answer: the ABI encoding of one `bytes` value holding 20-byte records, one per
; round from `from` on, in order, without gaps, at most `count`, ending at the first round
; that does not exist (its call reverts or it has no update time):
;   bytes 0-3    the round's update time, unsigned 32-bit big-endian
;   bytes 4-11   the aggregator round id, low 64 bits, big-endian
;   bytes 12-19  the round's answer, low 64 bits (a signed 64-bit number), big-endian
; A phase without an aggregator gives no records; a proxy that refuses phaseAggregators
; makes the call revert.
;
; Memory: 0x00-0x23 the outgoing call, 0x40-0xdf its answer (five words), 0xe0 the offset
; word, 0x100 the length word, records from 0x120. Stack comments list the bottom first.
;
; Assemble with scripts/evm-assemble into ChainlinkRounds.bin.

        ; aggregator = proxy.phaseAggregators(uint16 phase)
        PUSH4 0xc1597304
        PUSH1 0xe0
        SHL
        PUSH1 0x00
        MSTORE
        PUSH1 0x24
        CALLDATALOAD
        PUSH2 0xffff
        AND
        PUSH1 0x04
        MSTORE
        PUSH1 0x20              ; answer size
        PUSH1 0x40              ; answer offset
        PUSH1 0x24              ; call size
        PUSH1 0x00              ; call offset
        PUSH1 0x04
        CALLDATALOAD            ; proxy
        GAS
        STATICCALL
        ISZERO
        PUSH2 @fail
        JUMPI
        PUSH1 0x20
        RETURNDATASIZE
        LT                      ; answer shorter than a word
        PUSH2 @fail
        JUMPI
        PUSH1 0x40
        MLOAD                   ; [agg]

        PUSH1 0x44
        CALLDATALOAD            ; [agg from]
        DUP1
        PUSH1 0x64
        CALLDATALOAD
        ADD                     ; [agg from end]
        SWAP1                   ; [agg end round]
        PUSH2 0x0120            ; [agg end round out]
        DUP4
        ISZERO
        PUSH2 @done
        JUMPI

loop:   JUMPDEST                ; [agg end round out]
        DUP3
        DUP3
        LT                      ; round < end
        ISZERO
        PUSH2 @done
        JUMPI

        ; aggregator.getRoundData(uint80 round)
        PUSH4 0x9a6fc8f5
        PUSH1 0xe0
        SHL
        PUSH1 0x00
        MSTORE
        DUP2
        PUSH1 0x04
        MSTORE
        PUSH1 0xa0              ; answer size
        PUSH1 0x40              ; answer offset
        PUSH1 0x24              ; call size
        PUSH1 0x00              ; call offset
        DUP8                    ; agg
        GAS
        STATICCALL
        ISZERO
        PUSH2 @done             ; no such round
        JUMPI
        PUSH1 0xa0
        RETURNDATASIZE
        LT
        PUSH2 @done
        JUMPI
        PUSH1 0xa0
        MLOAD                   ; updatedAt
        ISZERO
        PUSH2 @done             ; a round never updated does not exist
        JUMPI

        ; one record: time << 224 | round << 160 | answer << 96, written as a word whose
        ; last 12 bytes the next record overwrites
        PUSH1 0xa0
        MLOAD
        PUSH4 0xffffffff
        AND
        PUSH1 0xe0
        SHL                     ; [agg end round out t]
        DUP3
        PUSH8 0xffffffffffffffff
        AND
        PUSH1 0xa0
        SHL
        OR
        PUSH1 0x60
        MLOAD                   ; answer
        PUSH8 0xffffffffffffffff
        AND
        PUSH1 0x60
        SHL
        OR                      ; [agg end round out record]
        DUP2
        MSTORE                  ; [agg end round out]
        PUSH1 0x14
        ADD
        SWAP1
        PUSH1 0x01
        ADD
        SWAP1                   ; [agg end round+1 out+20]
        PUSH2 @loop
        JUMP

done:   JUMPDEST                ; [agg end round out]
        PUSH1 0x20
        PUSH1 0xe0
        MSTORE                  ; offset word
        PUSH2 0x0120
        DUP2
        SUB                     ; [.. out length]
        DUP1
        PUSH2 0x0100
        MSTORE                  ; length word
        PUSH1 0x1f
        ADD
        PUSH1 0x1f
        NOT
        AND                     ; length rounded up to whole words
        PUSH1 0x40
        ADD
        PUSH1 0xe0
        RETURN

fail:   JUMPDEST
        PUSH1 0x00
        DUP1
        REVERT
