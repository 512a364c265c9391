#!/usr/bin/env node
// A local Solana node for the tests: litesvm (an in-process Solana runtime) behind a small
// JSON-RPC endpoint on 127.0.0.1, answering the methods the vault client calls, in the shapes a
// Solana node answers them. Nothing here leaves the machine.
//
//   node solana-node.mjs --port-file FILE [--program ID=PATH]...
//
// It listens on a port the kernel picks, writes that port into FILE once it answers, and runs
// until it is stopped. Every landed transaction moves the runtime on by one slot with a fresh
// blockhash (so an address lookup table extended in one transaction is usable in the next, and
// two identical transactions never share a signature). The clock starts at the wall clock's
// time and moves only when a test asks ("qx_advanceClock").
//
// getTokenLargestAccounts lists the token accounts among the addresses the runtime was given or a
// landed transaction named. Test-only methods, which a real node lacks: qx_airdrop [address, lamports],
// qx_setAccount [address, {lamports, data (base64), owner, executable}], qx_advanceClock
// [seconds], qx_addProgram [id, path], qx_landed [] (every landed signature, oldest first),
// qx_holdSlot [count] (the next count landed transactions stay in the slot of the one before,
// as transactions of one block do).
import http from "node:http";
import fs from "node:fs";
import crypto from "node:crypto";
import { LiteSVM, Clock } from "litesvm";
import {
  address,
  getBase58Decoder,
  getBase58Encoder,
  getCompiledTransactionMessageDecoder,
  getTransactionDecoder,
  lamports,
} from "@solana/kit";

const args = process.argv.slice(2);
let portFile = null;
const programs = [];
for (let i = 0; i < args.length; ++i) {
  if (args[i] === "--port-file") portFile = args[++i];
  else if (args[i] === "--program") programs.push(args[++i]);
  else {
    console.error("usage: solana-node.mjs --port-file FILE [--program ID=PATH]...");
    process.exit(2);
  }
}
if (!portFile) {
  console.error("solana-node: --port-file is required");
  process.exit(2);
}

// With QX_SOLANA_NODE_LOG set, every simulated and sent transaction's logs go to that file.
const logFile = process.env.QX_SOLANA_NODE_LOG;
function keepLogs(kind, result) {
  if (!logFile) return;
  const meta = failed(result) ? result.meta() : result.meta ? result.meta() : result;
  const err = failed(result) ? JSON.stringify(errorJson(result.err())) : "ok";
  fs.appendFileSync(logFile, `${kind} ${err}\n  ${meta.logs().join("\n  ")}\n`);
}

const base58 = { text: getBase58Decoder(), bytes: getBase58Encoder() };
const decodeTransaction = getTransactionDecoder();
const decodeMessage = getCompiledTransactionMessageDecoder();

// Every address the runtime was given or a landed transaction named, so that the accounts of a
// token can be listed as a node's index lists them.
const known = new Set();
const tokenPrograms = new Set(["TokenkegQfeZyiNwAJbNbGKPFXCWuBvf9Ss623VQ5DA", "TokenzQdBNbLqP5VEhdkAS6EPFLC1PHnBqCXEpPxuEb"]);
function noteAddresses(transaction) {
  try {
    const message = decodeMessage.decode(transaction.messageBytes);
    for (const key of message.staticAccounts ?? []) known.add(String(key));
    for (const lookup of message.addressTableLookups ?? []) {
      const table = svm.getAccount(address(String(lookup.lookupTableAddress)));
      if (!table || !table.exists) continue;
      for (const index of [...(lookup.writableIndexes ?? []), ...(lookup.readonlyIndexes ?? [])]) {
        const at = 56 + 32 * Number(index);
        if (at + 32 <= table.data.length) known.add(base58.text.decode(table.data.slice(at, at + 32)));
      }
    }
  } catch {
    // A message this runtime cannot read names nothing it could list.
  }
}

// The runtime checks a transaction's blockhash against its newest alone; a node takes any of its
// last 150, so two senders that read the blockhash before either landed both land. The window is
// checked here, in place of the runtime's check.
const svm = new LiteSVM().withNativeMints().withSigverify(true).withBlockhashCheck(false).withTransactionHistory(0n);
const recentBlockhashes = [svm.latestBlockhash()];
function noteBlockhash() {
  recentBlockhashes.unshift(svm.latestBlockhash());
  if (recentBlockhashes.length > 150) recentBlockhashes.pop();
}
function knownBlockhash(transaction) {
  return recentBlockhashes.includes(decodeMessage.decode(transaction.messageBytes).lifetimeToken);
}
for (const program of programs) {
  const [id, path] = program.split("=");
  svm.addProgram(address(id), fs.readFileSync(path));
}
// A genesis hash of this run's own: any chain but the main one may stand behind a local node.
const genesis = base58.text.decode(crypto.randomBytes(32));

// Slot hashes hold every slot the runtime passed, newest first, as a validator's do; a lookup
// table's creation names one of them.
const slotHashes = [];
function startSlot(slot, time) {
  const clock = svm.getClock();
  svm.setClock(new Clock(slot, clock.epochStartTimestamp, clock.epoch, clock.leaderScheduleEpoch, time));
  slotHashes.unshift({ slot, hash: base58.text.decode(crypto.randomBytes(32)) });
  if (slotHashes.length > 512) slotHashes.pop();
  svm.setSlotHashes(slotHashes.map((entry) => ({ slot: entry.slot, hash: entry.hash })));
}
startSlot(svm.getClock().slot, BigInt(Math.floor(Date.now() / 1000)));

function nextSlot() {
  const clock = svm.getClock();
  startSlot(clock.slot + 1n, clock.unixTimestamp);
  svm.expireBlockhash();
  noteBlockhash();
}

const slot = () => svm.getClock().slot;
const context = () => ({ slot: Number(slot()) });

// The runtime's errors in the JSON shapes of a node's replies.
const transactionErrors = [
  "AccountInUse", "AccountLoadedTwice", "AccountNotFound", "ProgramAccountNotFound", "InsufficientFundsForFee",
  "InvalidAccountForFee", "AlreadyProcessed", "BlockhashNotFound", "CallChainTooDeep", "MissingSignatureForFee",
  "InvalidAccountIndex", "SignatureFailure", "InvalidProgramForExecution", "SanitizeFailure", "ClusterMaintenance",
  "AccountBorrowOutstanding", "WouldExceedMaxBlockCostLimit", "UnsupportedVersion", "InvalidWritableAccount",
  "WouldExceedMaxAccountCostLimit", "WouldExceedAccountDataBlockLimit", "TooManyAccountLocks",
  "AddressLookupTableNotFound", "InvalidAddressLookupTableOwner", "InvalidAddressLookupTableData",
  "InvalidAddressLookupTableIndex", "InvalidRentPayingAccount", "WouldExceedMaxVoteCostLimit",
  "WouldExceedAccountDataTotalLimit", "MaxLoadedAccountsDataSizeExceeded", "ResanitizationNeeded",
  "InvalidLoadedAccountsDataSizeLimit", "UnbalancedTransaction", "ProgramCacheHitMaxLimit", "CommitCancelled",
];
const instructionErrors = [
  "GenericError", "InvalidArgument", "InvalidInstructionData", "InvalidAccountData", "AccountDataTooSmall",
  "InsufficientFunds", "IncorrectProgramId", "MissingRequiredSignature", "AccountAlreadyInitialized",
  "UninitializedAccount", "UnbalancedInstruction", "ModifiedProgramId", "ExternalAccountLamportSpend",
  "ExternalAccountDataModified", "ReadonlyLamportChange", "ReadonlyDataModified", "DuplicateAccountIndex",
  "ExecutableModified", "RentEpochModified", "NotEnoughAccountKeys", "AccountDataSizeChanged",
  "AccountNotExecutable", "AccountBorrowFailed", "AccountBorrowOutstanding", "DuplicateAccountOutOfSync",
  "InvalidError", "ExecutableDataModified", "ExecutableLamportChange", "ExecutableAccountNotRentExempt",
  "UnsupportedProgramId", "CallDepth", "MissingAccount", "ReentrancyNotAllowed", "MaxSeedLengthExceeded",
  "InvalidSeeds", "InvalidRealloc", "ComputationalBudgetExceeded", "PrivilegeEscalation",
  "ProgramEnvironmentSetupFailure", "ProgramFailedToComplete", "ProgramFailedToCompile", "Immutable",
  "IncorrectAuthority", "AccountNotRentExempt", "InvalidAccountOwner", "ArithmeticOverflow", "UnsupportedSysvar",
  "IllegalOwner", "MaxAccountsDataAllocationsExceeded", "MaxAccountsExceeded", "MaxInstructionTraceLengthExceeded",
  "BuiltinProgramsMustConsumeComputeUnits", "BorshIoError",
];

function instructionErrorJson(inner) {
  if (typeof inner === "number") return instructionErrors[inner] ?? `InstructionError${inner}`;
  if (inner && typeof inner.code === "number") return { Custom: inner.code };
  if (inner && typeof inner.msg === "string") return { BorshIoError: inner.msg };
  return String(inner);
}

function errorJson(err) {
  if (typeof err === "number") return transactionErrors[err] ?? `TransactionError${err}`;
  const name = err?.constructor?.name ?? "";
  if (name.includes("InstructionError")) return { InstructionError: [err.index, instructionErrorJson(err.err())] };
  if (name.includes("DuplicateInstruction")) return { DuplicateInstruction: err.index };
  if (name.includes("InsufficientFundsForRent")) return { InsufficientFundsForRent: { account_index: err.accountIndex } };
  if (name.includes("ProgramExecutionTemporarilyRestricted"))
    return { ProgramExecutionTemporarilyRestricted: { account_index: err.accountIndex } };
  return String(err);
}

const failed = (result) => typeof result.err === "function";

function accountJson(account) {
  if (!account || !account.exists) return null;
  return {
    data: [Buffer.from(account.data).toString("base64"), "base64"],
    executable: account.executable,
    lamports: Number(account.lamports),
    owner: account.programAddress,
    rentEpoch: 0,
    space: account.data.length,
  };
}

function transactionOf(text) {
  const bytes = Buffer.from(String(text), "base64");
  if (bytes.length === 0) throw rpcError(-32602, "invalid transaction: empty");
  try {
    return decodeTransaction.decode(bytes);
  } catch (error) {
    throw rpcError(-32602, "invalid transaction: " + error.message);
  }
}

function firstSignature(transaction) {
  const signature = Object.values(transaction.signatures)[0];
  return signature ? base58.text.decode(signature) : null;
}

function rpcError(code, message) {
  const error = new Error(message);
  error.rpc = { code, message };
  return error;
}

// Landed transactions by signature: their error (null when they succeeded), logs and units.
const landed = new Map();
// How many of the next landed transactions share the slot they land in.
let held = 0;

const methods = {
  getGenesisHash: () => genesis,
  getSlot: () => Number(slot()),
  getBlockHeight: () => Number(slot()),
  getLatestBlockhash: () => ({
    context: context(),
    value: { blockhash: svm.latestBlockhash(), lastValidBlockHeight: Number(slot()) + 150 },
  }),
  getMinimumBalanceForRentExemption: ([size]) => Number(svm.minimumBalanceForRentExemption(BigInt(size ?? 0))),
  getAccountInfo: ([key]) => ({ context: context(), value: accountJson(svm.getAccount(address(key))) }),
  getMultipleAccounts: ([keys]) => ({ context: context(), value: (keys ?? []).map((k) => accountJson(svm.getAccount(address(k)))) }),
  getBalance: ([key]) => ({ context: context(), value: Number(svm.getBalance(address(key)) ?? 0n) }),
  simulateTransaction: ([text]) => {
    const transaction = transactionOf(text);
    if (!knownBlockhash(transaction))
      return { context: context(), value: { err: "BlockhashNotFound", logs: [], unitsConsumed: 0, accounts: null, returnData: null } };
    const result = svm.simulateTransaction(transaction);
    keepLogs("simulate", result);
    const meta = result.meta();
    return {
      context: context(),
      value: {
        err: failed(result) ? errorJson(result.err()) : null,
        logs: meta.logs(),
        unitsConsumed: Number(meta.computeUnitsConsumed()),
        accounts: null,
        returnData: null,
      },
    };
  },
  sendTransaction: ([text]) => {
    const transaction = transactionOf(text);
    const signature = firstSignature(transaction);
    if (landed.has(signature)) return signature;
    // A node drops a transaction of a blockhash it does not know: it never lands.
    if (!knownBlockhash(transaction)) return signature;
    const result = svm.sendTransaction(transaction);
    keepLogs("send", result);
    noteAddresses(transaction);
    const meta = failed(result) ? result.meta() : result;
    landed.set(signature, {
      slot: Number(slot()),
      err: failed(result) ? errorJson(result.err()) : null,
      logs: meta.logs(),
      units: Number(meta.computeUnitsConsumed()),
    });
    if (held > 0) --held;
    else nextSlot();
    return signature;
  },
  getSignatureStatuses: ([signatures]) => ({
    context: context(),
    value: (signatures ?? []).map((signature) => {
      const entry = landed.get(signature);
      if (!entry) return null;
      return { slot: entry.slot, confirmations: null, err: entry.err, status: entry.err ? { Err: entry.err } : { Ok: null },
               confirmationStatus: "finalized" };
    }),
  }),
  getTransaction: ([signature]) => {
    const entry = landed.get(signature);
    if (!entry) return null;
    return { slot: entry.slot, meta: { err: entry.err, logMessages: entry.logs, computeUnitsConsumed: entry.units } };
  },

  // The largest token accounts of a mint among the accounts the runtime knows, at most 20.
  getTokenLargestAccounts: ([mint]) => {
    const mintAccount = svm.getAccount(address(mint));
    if (!mintAccount || !mintAccount.exists || mintAccount.data.length < 82) throw rpcError(-32602, "Invalid param: not a Token mint");
    const decimals = mintAccount.data[44];
    const mintBytes = Buffer.from(base58.bytes.encode(mint));
    const holders = [];
    for (const key of known) {
      const account = svm.getAccount(address(key));
      if (!account || !account.exists || !tokenPrograms.has(String(account.programAddress)) || account.data.length < 165) continue;
      const data = Buffer.from(account.data);
      if (!data.subarray(0, 32).equals(mintBytes)) continue;
      holders.push({ key, amount: data.readBigUInt64LE(64) });
    }
    holders.sort((a, b) => (a.amount < b.amount ? 1 : a.amount > b.amount ? -1 : 0));
    return {
      context: context(),
      value: holders.slice(0, 20).map(({ key, amount }) => {
        const ui = Number(amount) / 10 ** decimals;
        return { address: key, amount: amount.toString(), decimals, uiAmount: ui, uiAmountString: String(ui) };
      }),
    };
  },

  qx_landed: () => [...landed.keys()],
  qx_airdrop: ([key, amount]) => {
    const result = svm.airdrop(address(key), lamports(BigInt(amount)));
    if (!result || failed(result)) throw rpcError(-32000, "airdrop failed");
    return Number(svm.getBalance(address(key)) ?? 0n);
  },
  qx_setAccount: ([key, account]) => {
    known.add(String(key));
    svm.setAccount({
      address: address(key),
      lamports: lamports(BigInt(account.lamports)),
      data: new Uint8Array(Buffer.from(account.data ?? "", "base64")),
      programAddress: address(account.owner),
      executable: Boolean(account.executable),
      space: BigInt(Buffer.from(account.data ?? "", "base64").length),
    });
    return null;
  },
  qx_advanceClock: ([seconds]) => {
    const clock = svm.getClock();
    startSlot(clock.slot + 1n, clock.unixTimestamp + BigInt(seconds));
    svm.expireBlockhash();
    noteBlockhash();
    return Number(svm.getClock().unixTimestamp);
  },
  qx_holdSlot: ([count]) => {
    held = Number(count ?? 0);
    return null;
  },
  qx_addProgram: ([id, path]) => {
    svm.addProgram(address(id), fs.readFileSync(path));
    return null;
  },
};

function answer(request) {
  const id = request?.id ?? null;
  const method = methods[request?.method];
  if (!method) return { jsonrpc: "2.0", id, error: { code: -32601, message: "Method not found" } };
  try {
    return { jsonrpc: "2.0", id, result: method(Array.isArray(request.params) ? request.params : []) };
  } catch (error) {
    return { jsonrpc: "2.0", id, error: error.rpc ?? { code: -32603, message: String(error.message ?? error) } };
  }
}

const server = http.createServer((request, response) => {
  const chunks = [];
  request.on("data", (chunk) => chunks.push(chunk));
  request.on("end", () => {
    let reply;
    try {
      const body = JSON.parse(Buffer.concat(chunks).toString("utf8"));
      reply = Array.isArray(body) ? body.map(answer) : answer(body);
    } catch {
      reply = { jsonrpc: "2.0", id: null, error: { code: -32700, message: "Parse error" } };
    }
    const text = JSON.stringify(reply);
    response.writeHead(200, { "content-type": "application/json", "content-length": Buffer.byteLength(text) });
    response.end(text);
  });
});
server.listen(0, "127.0.0.1", () => {
  fs.writeFileSync(portFile + ".part", String(server.address().port));
  fs.renameSync(portFile + ".part", portFile);
});
// The fixture stops the node by a signal.
for (const signal of ["SIGTERM", "SIGINT"]) process.on(signal, () => process.exit(0));
