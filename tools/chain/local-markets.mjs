#!/usr/bin/env node
// Puts the markets an EVM vault trades on onto a development node of this computer (Hardhat,
// Anvil or any node with an unlocked account): WETH, the V2 and V3 factories and the V3
// quoter, from the pinned packages of tools/chain, and writes the markets file that
// `quarvenix-cli --firewall create evm --chain local --markets FILE` reads.
//
//   node tools/chain/local-markets.mjs --rpc URL [--out FILE]
//
// The contracts are sent from the node's first account (eth_accounts), which the node signs
// for; nothing else is asked of it. The file is a JSON object of the four addresses, written
// to FILE (default markets.json). Only a node on this computer is taken.
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

const modules = path.join(path.dirname(fileURLToPath(import.meta.url)), "node_modules");
const args = process.argv.slice(2);
let rpc = null;
let out = "markets.json";
for (let i = 0; i < args.length; ++i) {
  if (args[i] === "--rpc" && i + 1 < args.length) rpc = args[++i];
  else if (args[i] === "--out" && i + 1 < args.length) out = args[++i];
  else {
    console.error("usage: node tools/chain/local-markets.mjs --rpc URL [--out FILE]");
    process.exit(2);
  }
}
if (!rpc) {
  console.error("local-markets: --rpc names the development node, such as http://127.0.0.1:8545");
  process.exit(2);
}
const host = (() => {
  try {
    return new URL(rpc).hostname.replace(/^\[|\]$/g, "");
  } catch {
    return "";
  }
})();
if (!["127.0.0.1", "localhost", "::1"].includes(host)) {
  console.error(`local-markets: ${host || rpc} is no node on this computer (127.0.0.1, localhost or ::1)`);
  process.exit(2);
}

let id = 0;
async function call(method, params = []) {
  let reply;
  try {
    const answer = await fetch(rpc, {
      method: "POST",
      headers: { "content-type": "application/json" },
      body: JSON.stringify({ jsonrpc: "2.0", id: ++id, method, params }),
    });
    reply = await answer.json();
  } catch (error) {
    throw new Error(`no node answers at ${host} (${error.message})`);
  }
  if (reply.error) throw new Error(`the node refused ${method}: ${reply.error.message}`);
  return reply.result;
}

function creation(relative, ...words) {
  let file;
  try {
    file = JSON.parse(fs.readFileSync(path.join(modules, relative), "utf8"));
  } catch {
    throw new Error(`tools/chain is not installed (scripts/setup installs it): no ${relative}`);
  }
  const code = typeof file.bytecode === "string" ? file.bytecode : file.bytecode.object;
  return (code.startsWith("0x") ? code : "0x" + code) + words.map((w) => w.slice(2).toLowerCase().padStart(64, "0")).join("");
}

async function deploy(from, data) {
  const hash = await call("eth_sendTransaction", [{ from, data, gas: "0x1c9c380" }]);
  for (let i = 0; i < 600; ++i) {
    const receipt = await call("eth_getTransactionReceipt", [hash]);
    if (receipt) {
      if (receipt.status !== "0x1" || !receipt.contractAddress) throw new Error(`the contract of ${hash} was not made`);
      return receipt.contractAddress;
    }
    await new Promise((done) => setTimeout(done, 100));
  }
  throw new Error(`${hash} did not land`);
}

try {
  const accounts = await call("eth_accounts");
  if (!Array.isArray(accounts) || accounts.length === 0)
    throw new Error("the node has no unlocked account to send from: start it as a development node");
  const from = accounts[0];
  const weth = await deploy(from, creation("@uniswap/v2-periphery/build/WETH9.json"));
  const v2Factory = await deploy(from, creation("@uniswap/v2-core/build/UniswapV2Factory.json", from));
  const v3Factory = await deploy(
    from,
    creation("@uniswap/v3-core/artifacts/contracts/UniswapV3Factory.sol/UniswapV3Factory.json"),
  );
  const quoter = await deploy(
    from,
    creation("@uniswap/v3-periphery/artifacts/contracts/lens/QuoterV2.sol/QuoterV2.json", v3Factory, weth),
  );
  const markets = { weth, v2Factory, v3Factory, quoter };
  fs.writeFileSync(out, JSON.stringify(markets, null, 2) + "\n");
  console.log(`Wrote ${out}: WETH ${weth}, V2 factory ${v2Factory}, V3 factory ${v3Factory}, quoter ${quoter}.`);
} catch (error) {
  console.error("local-markets: " + error.message);
  process.exit(1);
}
